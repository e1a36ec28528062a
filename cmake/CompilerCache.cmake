# Compiler output is kept per machine through ccache, outside the build tree,
# so a new clone (CI's, say) compiles only what changed. Paths are hashed
# relative to the source tree (CCACHE_BASEDIR, CCACHE_NOHASHDIR) because every
# clone lies somewhere else. Where ccache is not installed, nothing changes.
option(VELTRIX_CCACHE "Compile through ccache when it is installed" ON)
find_program(VELTRIX_CCACHE_PROGRAM ccache)
if(VELTRIX_CCACHE AND VELTRIX_CCACHE_PROGRAM)
  execute_process(COMMAND sh ${PROJECT_SOURCE_DIR}/scripts/cache-dir ccache
                  OUTPUT_VARIABLE _ccache_dir OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(_ccache_env CCACHE_DIR=${_ccache_dir} CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1
                  CCACHE_MAXSIZE=6G)
  if(EMSCRIPTEN)
    # emcc is a script around clang: ccache goes around the clang it calls.
    set(_launcher ${CMAKE_COMMAND} -E env ${_ccache_env} EM_COMPILER_WRAPPER=${VELTRIX_CCACHE_PROGRAM})
  else()
    set(_launcher ${CMAKE_COMMAND} -E env ${_ccache_env} ${VELTRIX_CCACHE_PROGRAM})
  endif()
  set(CMAKE_C_COMPILER_LAUNCHER ${_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_launcher})
  message(STATUS "Compiling through ccache, cache in ${_ccache_dir}")
endif()
