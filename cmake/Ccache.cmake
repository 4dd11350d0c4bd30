# ccache when present. The base dir and NOHASHDIR let a clean clone in another
# folder hit the same cache entries.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM AND NOT TAVRIN_FUZZ)
  set(_launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_launcher})
endif()
