// SPDX-License-Identifier: GPL-3.0-or-later
// The files tripboard-log writes (--csv, --chart, --html): never the files
// it reports on, nor through a link onto them, and never half written.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tb::logreport {

// An output path that is one of the driver's own files; the report stops
// with status 2.
class OutputRefused : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The path with every symbolic link in it followed (at most 40), whether or
// not its last part exists, made absolute and plain.
std::string ResolvedPath(const std::string& path);

// Throws OutputRefused when out is one of kept: the same path once links
// are followed (also a link whose target does not exist yet), or the same
// file under another name (a hard link).
void CheckOutputPath(const std::string& out, const std::vector<std::string>& kept);

// Writes bytes to path whole: into a new file beside it, then renamed over
// it, so a link standing at path is replaced, never written through. The
// file is the user's alone (0600). Throws logbook::LogbookError.
void WriteOutputFile(const std::string& path, std::string_view bytes);

}  // namespace tb::logreport
