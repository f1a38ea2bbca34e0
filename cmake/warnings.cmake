# SPDX-License-Identifier: GPL-3.0-or-later
# One named warning list, added to every target of the project.
set(TRIPBOARD_WARNINGS -Wall -Wextra -Wpedantic)

function(tripboard_warnings target)
  target_compile_options(${target} PRIVATE ${TRIPBOARD_WARNINGS})
endfunction()
