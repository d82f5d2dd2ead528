// Which file is "the program": the one an update replaces, a restart starts
// and the autostart entry names. No GTK.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ivlora::shell::gtk {

// `exe` is the running executable (/proc/self/exe, read at start);
// `appimage` and `appdir` are $APPIMAGE and $APPDIR, null when unset;
// `mountinfo` is the text of /proc/self/mountinfo. A mounted AppImage runs
// its executable from inside the folder it is mounted on ($APPDIR), and then
// the AppImage file is the program. Both variables are inherited by
// everything started from an AppImage, and an unpacked AppImage's launcher
// sets $APPDIR to a plain folder, so they count only when all of these
// hold: `exe` lies in $APPDIR, $APPDIR is the mount point of a FUSE mount
// (neither "/" nor "/usr"), and $APPIMAGE is an absolute path to a regular
// file. Otherwise the executable is the program.
std::optional<std::string> choose_program_path(const std::optional<std::string>& exe,
                                               const char* appimage, const char* appdir,
                                               std::string_view mountinfo);

// The text of /proc/self/mountinfo; empty when it cannot be read.
std::string read_mountinfo();

}  // namespace ivlora::shell::gtk
