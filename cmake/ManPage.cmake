# Writes ztpack's manual page from its own help, so the two never differ:
# cmake -DZTPACK=<ztpack> -DOUTPUT=<ztpack.1> -DVERSION=<version> -P ManPage.cmake
set(page ".TH ZTPACK 1 \"\" \"ztpack ${VERSION}\" \"User Commands\"\n.SH NAME\nztpack \\- build, list, verify and extract Windows installers\n")
foreach(command "" build list verify extract)
  execute_process(COMMAND ${ZTPACK} ${command} --help OUTPUT_VARIABLE help COMMAND_ERROR_IS_FATAL ANY)
  # Shown as printed: backslashes (Windows paths) and lines that start
  # like a request must not read as roff.
  string(REPLACE "\\" "\\e" help "${help}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
  if(command STREQUAL "")
    string(APPEND page ".SH DESCRIPTION\n")
  else()
    string(TOUPPER "${command}" title)
    string(APPEND page ".SH ${title}\n")
  endif()
  string(APPEND page ".nf\n${help}.fi\n")
endforeach()
file(WRITE ${OUTPUT} "${page}")
