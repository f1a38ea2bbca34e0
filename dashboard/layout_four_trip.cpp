// SPDX-License-Identifier: GPL-3.0-or-later
// The four-trip window, in the order a reader meets it on the screen: gauges,
// selector block, trip panels, period panels, tank and range, consumption
// block, speed and engine speed, right column, diagnostic fields.
#include <algorithm>
#include <array>

#include "display_fields.h"
#include "layout.h"

namespace tb {

namespace {

// Builds the window's rows in one shared vector. Small factories fill the fields common to a kind
// and leave the others at ControlRow's defaults; the block functions append rows at fixed
// coordinates, taking the repeated panels from constant tables of names and left edges.
// FourTripLayout runs the blocks in turn, then sets tab order and focus. Rows are tied to tab
// order and focus by name alone, so a renamed button has to be renamed there too, and the lookups
// at the end also go by name.
ControlRow Text(std::string name, int left, int top, int width, int height, std::string face,
                int px, Align align, std::string text) {
    ControlRow r;
    r.name = std::move(name);
    r.kind = ControlKind::Text;
    r.left = left;
    r.top = top;
    r.width = width;
    r.height = height;
    r.face = std::move(face);
    r.pixelHeight = px;
    r.align = align;
    r.text = std::move(text);
    return r;
}

// A caption in the window's default font, sized by its text.
ControlRow Caption(std::string name, int left, int top, std::string text) {
    return Text(std::move(name), left, top, 0, 0, {}, 0, Align::Left, std::move(text));
}

// Position is stored as given, with no clamping, so the caller keeps it between minimum and
// maximum.
ControlRow Bar(std::string name, int left, int top, int width, int height, Orientation o,
               bool smooth, int minimum, int maximum, int position) {
    ControlRow r;
    r.name = std::move(name);
    r.kind = ControlKind::Bar;
    r.left = left;
    r.top = top;
    r.width = width;
    r.height = height;
    r.orientation = o;
    r.smooth = smooth;
    r.minimum = minimum;
    r.maximum = maximum;
    r.position = position;
    return r;
}

// Sets only name, kind and box, which is why Button and Chart start from it with their own kind
// and add their text afterwards.
ControlRow Bevel(std::string name, ControlKind kind, int left, int top, int width, int height) {
    ControlRow r;
    r.name = std::move(name);
    r.kind = kind;
    r.left = left;
    r.top = top;
    r.width = width;
    r.height = height;
    return r;
}

ControlRow Button(std::string name, int left, int top, int width, int height, std::string text) {
    ControlRow r = Bevel(std::move(name), ControlKind::Button, left, top, width, height);
    r.text = std::move(text);
    return r;
}

// Background colour, mouse zoom, walls and label separation keep their defaults; a caller that
// wants others changes the returned row before appending it.
ControlRow Chart(std::string name, int left, int top, int width, int height, std::string title,
                 std::string series, std::uint32_t seriesColor) {
    ControlRow r = Bevel(std::move(name), ControlKind::Chart, left, top, width, height);
    r.text = std::move(title);
    r.series = std::move(series);
    r.seriesColor = seriesColor;
    return r;
}

constexpr Align R = Align::Right;
constexpr Align L = Align::Left;

// Three columns 56 apart (16, 72, 128), each with its number above the bar and its caption below.
// The same position 30 fills the bars differently: on -40 to 120 it is 70 of 160 steps, about 44
// %, on 0 to 100 it is 30 %.
void Gauges(std::vector<ControlRow>& c) {
    c.push_back(Bar("ProgressBar1", 16, 56, 41, 153, Orientation::Vertical, true, -40, 120, 30));
    c.push_back(Bar("ProgressBar2", 72, 56, 41, 153, Orientation::Vertical, true, -40, 120, 30));
    c.push_back(Bar("ProgressBar3", 128, 56, 41, 153, Orientation::Vertical, true, 0, 100, 30));
    c.push_back(Text("Label41", 14, 24, 42, 35, kNarrowFace, 30, R, "000"));
    c.push_back(Text("Label42", 70, 24, 42, 35, kNarrowFace, 30, R, "000"));
    c.push_back(Text("Label43", 126, 24, 42, 35, kNarrowFace, 30, R, "000"));
    c.push_back(Caption("Label44", 16, 216, "Двиг."));
    c.push_back(Caption("Label45", 72, 216, "АКПП"));
    c.push_back(Caption("Label46", 128, 216, "Нагр."));
}

void SelectorBlock(std::vector<ControlRow>& c) {
    c.push_back(Bevel("Bevel2", ControlKind::BevelFrame, 184, 8, 145, 97));
    c.push_back(Text("Label25", 193, 16, 17, 35, kLedFace, 30, L, "0"));
    // Colour, strike-out and hidden are not factory parameters, so they are set on a named row.
    // push_back stores a copy, so a change made after it would not reach the table.
    ControlRow od = Text("Label35", 272, 16, 33, 35, kLedFace, 30, L, "od");
    od.color = kRed;
    od.strikeOut = true;
    od.hidden = true;
    c.push_back(od);
    c.push_back(Text("Label47", 193, 56, 22, 45, kLedFace, 40, L, "0"));
    c.push_back(Text("Label31", 261, 112, 11, 23, kLedFace, 20, R, "0"));
    c.push_back(Caption("Label37", 192, 136, "Расход топлива"));
    c.push_back(Text("Label30", 261, 152, 11, 23, kLedFace, 20, R, "0"));
    c.push_back(Caption("Label38", 176, 176, "Расход на стоянке"));
    c.push_back(Text("Label32", 261, 192, 11, 23, kLedFace, 20, R, "0"));
    c.push_back(Caption("Label39", 216, 216, "Стоимость"));
}

// What differs between trip panels; the offsets they share are in TripPanels. The members are
// literals and integers, so the table can be constexpr, and strings are made only when the rows
// are built.
struct TripPanel {
    const char* bevel;
    int left;
    const char* distance;
    const char* fuel;
    const char* consumption;
    const char* captions[3];  // Пробег, Израсходовано, Расход
    const char* button;
    const char* buttonText;
    int buttonWidth;
};

// Boxes are 144 apart and 130 wide, leaving 14 between neighbours. Control numbers follow no rule
// from panel to panel, so each is spelled out. The array size must match the entries: a spare one
// would hold null names, from which no std::string can be made.
constexpr std::array<TripPanel, 4> kTripPanels = {{
    {"Bevel3",
     344,
     "Label26",
     "Label27",
     "Label51",
     {"Label55", "Label59", "Label57"},
     "Button8",
     "Сброс Трип А",
     113},
    {"Bevel4",
     488,
     "Label52",
     "Label53",
     "Label54",
     {"Label56", "Label60", "Label58"},
     "Button9",
     "Сброс Трип Б",
     115},
    {"Bevel10",
     632,
     "Label28",
     "Label36",
     "Label49",
     {"Label92", "Label94", "Label93"},
     "Button11",
     "Сброс Трип C",
     115},
    {"Bevel11",
     776,
     "Label95",
     "Label96",
     "Label97",
     {"Label98", "Label100", "Label99"},
     "Button12",
     "Сброс Трип Д",
     115},
}};

// Places are offsets from the panel's left edge. For the first panel, at 344, the values start at
// 404 and end at 464, 10 short of the box's right edge at 474. Each caption sits 16 above its
// value, and the captions index must keep the order given in TripPanel.
void TripPanels(std::vector<ControlRow>& c) {
    for (const TripPanel& p : kTripPanels) {
        const int l = p.left;
        c.push_back(Bevel(p.bevel, ControlKind::BevelBox, l, 8, 130, 217));
        c.push_back(Text(p.distance, l + 60, 32, 60, 35, kLedFace, 30, R, "*****"));
        c.push_back(Text(p.fuel, l + 60, 88, 60, 35, kLedFace, 30, R, "*****"));
        c.push_back(Text(p.consumption, l + 60, 144, 60, 35, kLedFace, 30, R, "*****"));
        c.push_back(Caption(p.captions[0], l + 80, 16, "Пробег"));
        c.push_back(Caption(p.captions[1], l + 40, 72, "Израсходовано"));
        c.push_back(Caption(p.captions[2], l + 32, 128, "Расход, л/100км"));
        c.push_back(Button(p.button, l + 8, 184, p.buttonWidth, 33, p.buttonText));
    }
}

// Unlike a trip panel it carries its title's own left edge and alignment, because the title's
// offset varies: 56 from the box in the first panel, 48 in the next two, 16 in the last.
struct PeriodPanel {
    const char* bevel;
    int left;
    const char* title;
    const char* titleText;
    int titleLeft;
    Align titleAlign;
    const char* distance;
    const char* fuel;
    const char* consumption;
    const char* captions[3];  // Пробег, Израсходовано, Расход
};

// Boxes are 120 apart and 106 wide, again 14 between neighbours. titleLeft is a window coordinate,
// not an offset, so moving a panel means changing both numbers.
constexpr std::array<PeriodPanel, 4> kPeriodPanels = {{
    {"Bevel5",
     408,
     "Label73",
     "День",
     464,
     L,
     "Label62",
     "Label63",
     "Label64",
     {"Label65", "Label67", "Label66"}},
    {"Bevel6",
     528,
     "Label74",
     "Месяц",
     576,
     L,
     "Label61",
     "Label68",
     "Label69",
     {"Label70", "Label72", "Label71"}},
    {"Bevel7",
     648,
     "Label81",
     "Всего",
     696,
     R,
     "Label75",
     "Label76",
     "Label77",
     {"Label78", "Label80", "Label79"}},
    {"Bevel8",
     768,
     "Label88",
     "Заправка",
     784,
     R,
     "Label82",
     "Label83",
     "Label84",
     {"Label85", "Label87", "Label86"}},
}};

void PeriodPanels(std::vector<ControlRow>& c) {
    for (const PeriodPanel& p : kPeriodPanels) {
        const int l = p.left;
        c.push_back(Bevel(p.bevel, ControlKind::BevelBox, l, 248, 106, 129));
        ControlRow title =
            Text(p.title, p.titleLeft, 232, 0, 0, kSansFace, 20, p.titleAlign, p.titleText);
        // The title starts at 232 with 20-pixel type and so reaches past the box's top edge at
        // 248; drawn opaque, it would cover part of that edge.
        title.transparent = true;
        c.push_back(title);
        c.push_back(Text(p.distance, l + 56, 272, 40, 23, kLedFace, 20, R, "*****"));
        c.push_back(Text(p.fuel, l + 56, 312, 40, 23, kLedFace, 20, R, "*****"));
        c.push_back(Text(p.consumption, l + 56, 352, 40, 23, kLedFace, 20, R, "*****"));
        c.push_back(Caption(p.captions[0], l + 56, 256, "Пробег"));
        c.push_back(Caption(p.captions[1], l + 16, 296, "Израсходовано"));
        c.push_back(Caption(p.captions[2], l + 8, 336, "Расход, л/100км"));
    }
}

void TankAndRange(std::vector<ControlRow>& c) {
    c.push_back(Caption("Label33", 784, 384, "Остаток топлива"));
    c.push_back(Text("Label89", 800, 400, 72, 35, kLedFace, 30, R, "******"));
    c.push_back(Bevel("Bevel9", ControlKind::BevelBox, 784, 448, 89, 97));
    c.push_back(Caption("Label90", 792, 456, "До заправки:"));
    c.push_back(Text("Label34", 825, 480, 36, 35, kLedFace, 30, R, "***"));
    c.push_back(Caption("Label91", 800, 520, "километров"));
}

void ConsumptionBlock(std::vector<ControlRow>& c) {
    c.push_back(Bevel("Bevel1", ControlKind::BevelFrame, 0, 264, 369, 305));
    ControlRow rate = Chart("Chart2", 7, 272, 218, 137, "Расход л/час", "Series2", kRed);
    // Only this chart gets drag zoom; Chart1 below keeps the default, off.
    rate.mouseZoom = true;
    c.push_back(rate);
    ControlRow consumption =
        Chart("Chart1", 7, 416, 218, 137, "Расход л/100км", "Series1", 0x00FF8000);
    // Read as 0x00BBGGRR this is red 236, green 233, blue 216.
    consumption.color = 0x00D8E9EC;  // until the first trip cycle sets the window's colour
    consumption.labelSeparationPercent = 20;
    c.push_back(consumption);
    c.push_back(Text("Label24", 265, 272, 95, 57, kLedFace, 50, R, "*****"));
    c.push_back(Text("Label48", 237, 376, 115, 67, kLedFace, 60, R, "*****"));
    c.push_back(Text("Label50", 237, 472, 115, 67, kLedFace, 60, R, "*****"));
    c.push_back(Caption("Label29", 235, 552, "Кратк. расход, л/100км"));
}

// Both bars start empty at the foot of their ranges, 0 to 160 and 0 to 7000, and are segmented,
// not smooth like the vertical gauges.
void SpeedGauges(std::vector<ControlRow>& c) {
    c.push_back(Text("Label102", 376, 440, 69, 58, kNarrowFace, 50, R, "000"));
    c.push_back(Bar("ProgressBar4", 448, 440, 310, 57, Orientation::Horizontal, false, 0, 160, 0));
    c.push_back(Text("Label103", 376, 520, 72, 46, kNarrowFace, 40, R, "0000"));
    c.push_back(Bar("ProgressBar5", 448, 512, 310, 57, Orientation::Horizontal, false, 0, 7000, 0));
}

// Buttons in a group are 32 apart and end at 1011, inside the window's width of 1024.
void RightColumn(std::vector<ControlRow>& c) {
    c.push_back(Button("Button7", 936, 8, 75, 25, "Закрыть"));
    c.push_back(Button("Button10", 936, 40, 75, 25, "Заправка"));
    c.push_back(Button("Button1", 936, 280, 75, 25, "Сохранить"));
    c.push_back(Button("Button2", 936, 312, 75, 25, "Свернуть"));
    c.push_back(Button("Button3", 936, 344, 75, 25, "Развернуть"));
    c.push_back(Button("Button4", 936, 376, 75, 25, "Выгрузить"));
    c.push_back(Text("Label23", 968, 408, 38, 13, {}, 0, R, "Label22"));
    c.push_back(Text("Label101", 904, 432, 44, 13, {}, 0, L, "Label101"));
    c.push_back(Text("Label1", 1005, 432, 11, 23, kLedFace, 20, R, "0"));
    c.push_back(Text("Label20", 904, 464, 38, 13, {}, 0, L, "Label20"));
    c.push_back(Text("Label40", 1005, 464, 11, 23, kLedFace, 20, R, "0"));
    c.push_back(Button("Button5", 912, 520, 33, 25, "<"));
    c.push_back(Button("Button6", 952, 520, 33, 25, ">"));
    c.push_back(Text("Label21", 992, 528, 6, 13, {}, 0, L, "0"));
}

// They overlap one another in the bottom-right corner, each showing its name.
void DiagnosticFields(std::vector<ControlRow>& c) {
    // Label1, Label20 and Label21 already stand in the right column, so the loop stops at 19 and
    // Label22 is added on its own. Running it on to 22 would give two rows each for Label20 and
    // Label21; Find would return only the earlier one.
    for (int n = 2; n <= 19; ++n) {
        const std::string name = "Label" + std::to_string(n);
        c.push_back(Caption(name, 984, 581, name));
    }
    c.push_back(Caption("Label22", 984, 581, "Label22"));
}

}  // namespace

// Returns the first match, or null for an unknown name. The pointer goes into the controls vector,
// so adding or removing rows can invalidate it.
ControlRow* LayoutTable::Find(std::string_view name) {
    auto it = std::find_if(controls.begin(), controls.end(),
                           [&](const ControlRow& r) { return r.name == name; });
    return it == controls.end() ? nullptr : &*it;
}

const ControlRow* LayoutTable::Find(std::string_view name) const {
    // The other overload only reads the table, so casting const away for the call changes nothing,
    // and the result is const again on return.
    return const_cast<LayoutTable*>(this)->Find(name);
}

// An unknown name leaves the table as it was. Pass a name that does not view a row's or tab
// entry's own string, since erasing moves or destroys those strings while the name is still being
// compared.
void LayoutTable::Remove(std::string_view name) {
    std::erase_if(controls, [&](const ControlRow& r) { return r.name == name; });
    std::erase_if(tabOrder, [&](const std::string& n) { return n == name; });
    // Runs after the tab order is trimmed, so the front entry cannot be the removed button: taking
    // out Button7 here passes the focus to Button10. With no buttons left the focus name becomes
    // empty.
    if (focused == name) {
        focused = tabOrder.empty() ? std::string() : tabOrder.front();
    }
}

// Each call builds a fresh table and returns it by value, so a caller may change its copy freely.
LayoutTable FourTripLayout() {
    LayoutTable t;
    t.caption = "тестовая программка";
    t.width = 1024;
    t.height = 600;
    t.resizeAtStartup = true;
    t.visualStyles = true;
    // The order of these calls is the order of the rows in controls.
    Gauges(t.controls);
    SelectorBlock(t.controls);
    TripPanels(t.controls);
    PeriodPanels(t.controls);
    TankAndRange(t.controls);
    ConsumptionBlock(t.controls);
    SpeedGauges(t.controls);
    RightColumn(t.controls);
    DiagnosticFields(t.controls);
    // Lists all twelve buttons, in an order that differs from their rows: Button5 comes before
    // Button4, and Button6 after Button9. The names are not checked against the rows here.
    t.tabOrder = {"Button7", "Button10", "Button1", "Button2", "Button3",  "Button5",
                  "Button4", "Button8",  "Button9", "Button6", "Button11", "Button12"};
    t.focused = "Button7";
    return t;
}

}  // namespace tb
