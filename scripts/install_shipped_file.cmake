# Puts a shipped file beside the program without overwriting what the user
# saved there. Run by the build as
#   cmake -DSOURCE=<shipped file> -DDEST=<file beside the program> -P install_shipped_file.cmake
# The copy last installed is kept as <dir>/.shipped/<name>. The shipped file
# is copied when DEST is missing, or when DEST is still that last installed
# copy (the user has not changed it). A DEST that differs from both, or that
# has no record and differs from the shipped file, is the user's: it stays.
cmake_minimum_required(VERSION 3.20)
if(NOT DEFINED SOURCE OR NOT DEFINED DEST)
  message(FATAL_ERROR "install_shipped_file.cmake needs SOURCE and DEST")
endif()
get_filename_component(dir "${DEST}" DIRECTORY)
get_filename_component(name "${DEST}" NAME)
set(record "${dir}/.shipped/${name}")

function(same a b result)
  file(SHA256 "${a}" ha)
  file(SHA256 "${b}" hb)
  if(ha STREQUAL hb)
    set(${result} TRUE PARENT_SCOPE)
  else()
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()

set(install FALSE)
if(NOT EXISTS "${DEST}")
  set(install TRUE)
elseif(EXISTS "${record}")
  same("${DEST}" "${record}" untouched)
  if(untouched)
    set(install TRUE)
  endif()
else()
  same("${DEST}" "${SOURCE}" untouched)
  if(untouched)
    set(install TRUE)
  endif()
endif()

if(install)
  file(MAKE_DIRECTORY "${dir}/.shipped")
  file(COPY_FILE "${SOURCE}" "${DEST}" ONLY_IF_DIFFERENT)
  file(COPY_FILE "${SOURCE}" "${record}" ONLY_IF_DIFFERENT)
else()
  same("${DEST}" "${SOURCE}" current)
  if(NOT current)
    message(STATUS "${DEST} differs from the shipped ${name}: kept as saved (the shipped one is ${SOURCE})")
  endif()
endif()
