# Every #include "folder/…" in the core and the program names a folder its
# layer may use. The layer checks of src/CMakeLists.txt catch a call against
# the layers at link time; this catches what a link cannot see: a header of
# a higher layer included only for its types or inline code.
#
#   cmake -DSOURCE_DIR=<repository> -P layer_includes.cmake
#
# Includes without a folder (the same folder's headers, config/) and system
# headers (<…>) are not layered.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(core base db schedule engine)
# What each folder may include, besides itself. "shell/shell.h" is the
# shell's interface; the GTK shell (shell/gtk) is the program's own.
set(allowed_core/src/base "")
set(allowed_core/src/db base)
set(allowed_core/src/schedule base db)
set(allowed_core/src/engine base db schedule)
set(allowed_src/sys ${core})
set(allowed_src/state ${core} sys shell/shell.h)
set(allowed_src/crash ${core} sys)
set(allowed_src/usage ${core} sys state shell/shell.h)
set(allowed_src/notify ${core} sys state usage shell/shell.h)
set(allowed_src/scheduler ${core} sys state crash notify usage shell/shell.h)
set(allowed_src/update ${core} sys state notify usage shell/shell.h)
set(allowed_src/commands ${core} sys state crash notify update usage shell/shell.h)
set(allowed_src/lib ${core} sys state crash notify scheduler update usage commands shell/shell.h)
set(allowed_src/shell base)
set(allowed_src/shell/gtk base shell)
# The executable joins everything: main() and the file that hands the GTK
# shell to the wiring.
set(program_files src/main.cpp src/lib/run_gtk.cpp)

set(folders)
get_cmake_property(names VARIABLES)
foreach(name IN LISTS names)
  if(name MATCHES "^allowed_(.+)$")
    list(APPEND folders ${CMAKE_MATCH_1})
  endif()
endforeach()

set(faults)
foreach(folder IN LISTS folders)
  file(GLOB sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
  get_filename_component(own ${folder} NAME)
  if(folder STREQUAL "src/shell/gtk")
    set(own shell/gtk)
  endif()
  foreach(source IN LISTS sources)
    if(source IN_LIST program_files)
      continue()
    endif()
    file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*/[^\"]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" path "${line}")
      set(ok FALSE)
      foreach(root IN LISTS allowed_${folder} own)
        if(path STREQUAL root OR path MATCHES "^${root}/")
          set(ok TRUE)
          break()
        endif()
      endforeach()
      # A subfolder of the shell is not the shell's interface.
      if(ok AND own STREQUAL "shell" AND path MATCHES "^shell/gtk/")
        set(ok FALSE)
      endif()
      if(NOT ok)
        list(APPEND faults "${source}: #include \"${path}\"")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Includes against the layers:\n  ${text}")
endif()
