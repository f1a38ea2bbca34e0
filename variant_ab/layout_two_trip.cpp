// SPDX-License-Identifier: GPL-3.0-or-later
// The two-trip window, in the order a reader meets it on the screen: gauges,
// selector block, trip panels, period panels, tank and range, consumption
// block, right column. Rows not named here are as in the four-trip window.
#include "layout_two_trip.h"

#include <array>
#include <string>

namespace tb {

namespace {

// A row's new place and size; a text field's face and text where they change.
struct Place {
    const char* name;
    int left, top, width, height;
};

struct Restyle {
    const char* name;
    const char* face;  // nullptr: the window's default font
    int pixelHeight;
    const char* text;
};

constexpr const char* kNotInThisBuild[] = {
    "Label102", "Label103", "ProgressBar4", "ProgressBar5", "Bevel10", "Bevel11",
    "Button11", "Button12", "Label36",      "Label92",      "Label93", "Label94",
    "Label95",  "Label96",  "Label97",      "Label98",      "Label99", "Label100",
};

constexpr Place kPlaces[] = {
    // gauges
    {"ProgressBar1", 24, 56, 41, 153},
    {"ProgressBar2", 96, 56, 41, 153},
    {"ProgressBar3", 168, 56, 41, 153},
    {"Label41", 41, 8, 23, 31},
    {"Label42", 113, 8, 23, 31},
    {"Label43", 185, 8, 23, 31},
    {"Label44", 8, 216, 0, 0},
    {"Label45", 104, 216, 0, 0},
    {"Label46", 160, 216, 0, 0},
    // selector block and fuel figures
    {"Bevel2", 248, 8, 145, 97},
    {"Label25", 257, 16, 23, 31},
    {"Label35", 336, 16, 46, 31},
    {"Label47", 257, 56, 31, 41},
    {"Label31", 376, 112, 16, 21},
    {"Label30", 376, 152, 16, 21},
    {"Label32", 376, 192, 16, 21},
    {"Label37", 312, 136, 0, 0},
    {"Label38", 296, 176, 0, 0},
    {"Label39", 336, 216, 0, 0},
    // tank and range
    {"Label89", 694, 8, 138, 31},
    {"Label33", 744, 48, 0, 0},
    {"Bevel9", 744, 72, 89, 97},
    {"Label90", 752, 80, 0, 0},
    {"Label34", 752, 104, 69, 31},
    {"Label91", 760, 144, 0, 0},
    // consumption block
    {"Bevel1", 0, 232, 529, 305},
    {"Label24", 21, 240, 235, 62},
    {"Label48", 277, 240, 235, 62},
    {"Chart2", 7, 304, 257, 137},
    {"Chart1", 263, 304, 257, 137},
    {"Label49", 21, 456, 235, 62},
    {"Label50", 277, 456, 235, 62},
    {"Label28", 134, 520, 0, 0},
    {"Label29", 339, 520, 0, 0},
    // right column
    {"Label1", 1000, 432, 16, 21},
    {"Label40", 1000, 464, 16, 21},
};

constexpr Restyle kRestyles[] = {
    {"Label41", kLedFace, 30, "*"},
    {"Label42", kLedFace, 30, "*"},
    {"Label43", kLedFace, 30, "*"},
    {"Label44", nullptr, 0, "Двигатель "},
    {"Label46", nullptr, 0, "Нагрузка"},
    {"Label24", kLedFace, 60, "*****"},
    {"Label49", kLedFace, 60, "*****"},
    {"Label28", nullptr, 0, "Средний расход, л/100км"},
    {"Label29", nullptr, 0, "Кратковременный расход, л/100км"},
};

struct TripPanel {
    const char* bevel;
    int left;
    const char* fields[3];    // distance, fuel, consumption
    const char* captions[3];  // Пробег, Израсходовано, Расход
    const char* button;
};

constexpr std::array<TripPanel, 2> kTripPanels = {{
    {"Bevel3",
     416,
     {"Label26", "Label27", "Label51"},
     {"Label55", "Label59", "Label57"},
     "Button8"},
    {"Bevel4",
     560,
     {"Label52", "Label53", "Label54"},
     {"Label56", "Label60", "Label58"},
     "Button9"},
}};

struct PeriodPanel {
    const char* bevel;
    int left, top;
    const char* fields[3];    // distance, fuel, consumption
    const char* captions[3];  // Пробег, Израсходовано, Расход
    const char* title;
    int titleLeft, titleTop;
};

constexpr std::array<PeriodPanel, 4> kPeriodPanels = {{
    {"Bevel5",
     552,
     288,
     {"Label62", "Label63", "Label64"},
     {"Label65", "Label67", "Label66"},
     "Label73",
     608,
     272},
    {"Bevel6",
     552,
     432,
     {"Label61", "Label68", "Label69"},
     {"Label70", "Label72", "Label71"},
     "Label74",
     600,
     416},
    {"Bevel7",
     704,
     432,
     {"Label75", "Label76", "Label77"},
     {"Label78", "Label80", "Label79"},
     "Label81",
     752,
     416},
    {"Bevel8",
     704,
     288,
     {"Label82", "Label83", "Label84"},
     {"Label85", "Label87", "Label86"},
     "Label88",
     720,
     272},
}};

void Put(LayoutTable& t, const char* name, int left, int top, int width, int height) {
    ControlRow* r = t.Find(name);
    r->left = left;
    r->top = top;
    r->width = width;
    r->height = height;
}

void TripPanels(LayoutTable& t) {
    for (const TripPanel& p : kTripPanels) {
        const int l = p.left;
        Put(t, p.bevel, l, 8, 130, 217);
        for (int i = 0; i < 3; ++i) {
            Put(t, p.fields[i], l + 5, 16 + 56 * i, 115, 31);
        }
        Put(t, p.captions[0], l + 80, 48, 0, 0);
        Put(t, p.captions[1], l + 40, 104, 0, 0);
        Put(t, p.captions[2], l + 32, 160, 0, 0);
        const ControlRow* button = t.Find(p.button);
        Put(t, p.button, l + 8, 184, button->width, button->height);
    }
}

void PeriodPanels(LayoutTable& t) {
    for (const PeriodPanel& p : kPeriodPanels) {
        const int x = p.left;
        const int y = p.top;
        Put(t, p.bevel, x, y, 106, 129);
        for (int i = 0; i < 3; ++i) {
            Put(t, p.fields[i], x + 16, y + 8 + 40 * i, 80, 21);
        }
        Put(t, p.captions[0], x + 56, y + 32, 0, 0);
        Put(t, p.captions[1], x + 16, y + 72, 0, 0);
        Put(t, p.captions[2], x + 8, y + 112, 0, 0);
        Put(t, p.title, p.titleLeft, p.titleTop, 0, 0);
    }
}

}  // namespace

LayoutTable TwoTripLayout() {
    LayoutTable t = FourTripLayout();
    // Designed at its final size; the classic style shows the bar colours.
    t.resizeAtStartup = false;
    t.visualStyles = false;
    for (const char* name : kNotInThisBuild) {
        t.Remove(name);
    }
    for (const Place& p : kPlaces) {
        Put(t, p.name, p.left, p.top, p.width, p.height);
    }
    for (const Restyle& s : kRestyles) {
        ControlRow* r = t.Find(s.name);
        r->face = s.face ? s.face : "";
        r->pixelHeight = s.pixelHeight;
        r->text = s.text;
    }
    // Once trip C's distance field, here the caption under the server's average.
    t.Find("Label28")->align = Align::Left;
    TripPanels(t);
    PeriodPanels(t);
    // This build's Chart1 keeps the chart component's walls on. In a
    // two-dimensional chart they come down to the back wall's outline around
    // the plot area, which is what the window draws for them.
    t.Find("Chart1")->walls = true;
    t.tabOrder = {"Button1", "Button2", "Button3", "Button4", "Button5",
                  "Button6", "Button7", "Button8", "Button9", "Button10"};
    t.focused = "Button1";
    return t;
}

}  // namespace tb
