// SPDX-License-Identifier: GPL-3.0-or-later
#include "start_up.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace tb {

namespace {

// The toolkit's own options, with one dash or two; the first group takes a
// value (the next argument, or after '=').
constexpr std::string_view kWithValue[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
    "qwindowicon", "qwindowtitle", "session", "display", "geometry", "name", "title",
    "visual", "style", "stylesheet", "qmljsdebugger"};
// These take no value: "-sync" is accepted, while "--sync=1" is reported as unknown.
constexpr std::string_view kFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync",
                                       "testability"};

template <std::size_t N>
bool Among(std::string_view name, const std::string_view (&list)[N]) {
    for (std::string_view known : list)
        if (name == known)
            return true;
    return false;
}

// A Qt message handler is a plain function with no user data, so what it needs is kept in these
// two globals.
std::string guardedProgram;
QtMessageHandler previousHandler = nullptr;

void OnToolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg && text.contains(QStringLiteral("platform plugin"))) {
        const char* display = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        // A variable that is set but empty counts as not set.
        const bool named = (display && *display) || (wayland && *wayland);
        std::fprintf(stderr,
                     "%s: %s\n"
                     "Start it from a graphical session (DISPLAY or WAYLAND_DISPLAY naming one "
                     "that answers), or, without a screen, with 'xvfb-run %s' or '%s -platform "
                     "offscreen'.\n",
                     guardedProgram.c_str(),
                     named ? "the graphical session named by DISPLAY or WAYLAND_DISPLAY cannot be "
                             "opened"
                           : "no graphical session was found (neither DISPLAY nor "
                             "WAYLAND_DISPLAY is set)",
                     guardedProgram.c_str(), guardedProgram.c_str());
        std::fflush(stderr);
        // Qt aborts the process once a handler returns from a fatal message, so ending here is
        // what gives the caller a plain exit status. _Exit runs no static destructors and need not
        // flush streams, hence the fflush before it.
        std::_Exit(kNoDisplayStatus);
    }
    if (previousHandler)
        previousHandler(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

}  // namespace

// Expects the dashboard's own options to be taken out already, since "--fit" would be reported
// here. The result is the argument as typed, dashes included; a bare word, an empty argument or a
// single "-" counts as unknown too.
std::optional<std::string> FirstUnknownOption(const std::vector<std::string>& args) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::string_view arg = args[i];
        if (arg.size() < 2 || arg[0] != '-')
            return std::string(arg);
        arg.remove_prefix(arg.starts_with("--") ? 2 : 1);
        const std::size_t eq = arg.find('=');
        // With no '=' the position is npos and substr yields the whole name. "--style=Fusion"
        // gives "style" and uses one argument; "-style Fusion" gives the same name and skips the
        // next one.
        const std::string_view name = arg.substr(0, eq);
        if (Among(name, kFlags) && eq == std::string_view::npos)
            continue;
        if (!Among(name, kWithValue))
            return args[i];
        if (eq == std::string_view::npos)
            ++i;  // its value
    }
    return std::nullopt;
}

// The name is stored before the handler is installed, because the handler prints it.
void GuardDisplayOpening(const std::string& program) {
    guardedProgram = program;
    previousHandler = qInstallMessageHandler(&OnToolkitMessage);
}

// Meant to follow GuardDisplayOpening; a null previous handler puts Qt's default one back.
void EndDisplayGuard() {
    qInstallMessageHandler(previousHandler);
    previousHandler = nullptr;
}

}  // namespace tb
