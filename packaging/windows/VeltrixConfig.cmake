# find_package(Veltrix) in the unpacked Windows SDK: the imported target
# Veltrix::veltrix, veltrix.dll with its import library. Every path is found
# from this file's place, so the SDK works wherever it was unpacked.
get_filename_component(_veltrix_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)

if(NOT TARGET Veltrix::veltrix)
  add_library(Veltrix::veltrix SHARED IMPORTED)
  # Visual Studio links veltrix.lib, made from veltrix.def with `lib` (see
  # README.txt); MinGW links the import library that comes with the DLL.
  if(MSVC AND EXISTS "${_veltrix_prefix}/lib/veltrix.lib")
    set(_veltrix_implib "${_veltrix_prefix}/lib/veltrix.lib")
  else()
    set(_veltrix_implib "${_veltrix_prefix}/lib/libveltrix.dll.a")
  endif()
  set_target_properties(Veltrix::veltrix PROPERTIES
    IMPORTED_LOCATION "${_veltrix_prefix}/bin/veltrix.dll"
    IMPORTED_IMPLIB "${_veltrix_implib}"
    INTERFACE_INCLUDE_DIRECTORIES "${_veltrix_prefix}/include")
  unset(_veltrix_implib)
endif()

unset(_veltrix_prefix)
set(Veltrix_FOUND TRUE)
