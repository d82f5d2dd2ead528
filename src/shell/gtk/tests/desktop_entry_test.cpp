/*
 * Checks the two layers of escaping in a desktop entry: an argument is quoted for the Exec command
 * line, and a value is escaped for the file that holds it. The last test shows both layers at work
 * in a complete autostart entry.
 */
#include "shell/gtk/desktop_entry.h"

#include <gtest/gtest.h>

namespace ivlora::shell::gtk {
namespace {

TEST(DesktopExecArg, QuotesReservedCharactersAndDoublesPercent) {
  // A percent sign is doubled but does not bring quotes by itself. An empty argument becomes a
  // pair of quotes, since it would otherwise vanish from the line.
  const std::pair<const char*, const char*> cases[] = {
      {"/usr/bin/ivlora", "/usr/bin/ivlora"},
      {"--minimized", "--minimized"},
      {"/opt/My Apps/ivlora", "\"/opt/My Apps/ivlora\""},
      {"/home/a$b/ivlora", "\"/home/a\\$b/ivlora\""},
      {"/x/\"q\"/ivlora", "\"/x/\\\"q\\\"/ivlora\""},
      {"/x/`tick`", "\"/x/\\`tick\\`\""},
      {"/x/back\\slash", "\"/x/back\\\\slash\""},
      {"/x/it's", "\"/x/it's\""},
      {"/x/100%/ivlora", "/x/100%%/ivlora"},
      {"/x/50% off", "\"/x/50%% off\""},
      {"", "\"\""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(desktop_exec_arg(in), out) << in;
}

TEST(DesktopValueEscape, EscapesBackslashesAndControlCharacters) {
  EXPECT_EQ(desktop_value_escape("a\\b\nc\td\re"), "a\\\\b\\nc\\td\\re");
}

TEST(AutostartEntry, StartsTheProgramMinimizedWithAnEscapedExecLine) {
  const std::string entry =
      autostart_entry("Ivlora", "Reminders", {"/opt/a b\\c/ivlora", "--minimized"});
  // The single backslash in the path ends up as four: quoting the argument makes it two, and
  // escaping the value doubles each of those.
  EXPECT_EQ(entry,
            "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Ivlora\nComment=Reminders\n"
            "Exec=\"/opt/a b\\\\\\\\c/ivlora\" --minimized\n"
            "Terminal=false\nStartupNotify=false\nX-GNOME-Autostart-enabled=true\n");
}

}  // namespace
}  // namespace ivlora::shell::gtk
