# The library's exported names, read from the symbol map: the one list that
# the Linux version script, the Windows .def file and the checks of both use.
function(veltrix_exported_names map out)
  file(STRINGS "${map}" lines REGEX "^[ \t]+[A-Za-z_][A-Za-z0-9_]*;[ \t]*$")
  set(names)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]+([A-Za-z0-9_]+);.*$" "\\1" name "${line}")
    list(APPEND names ${name})
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${map}")
  set(${out} ${names} PARENT_SCOPE)
endfunction()
