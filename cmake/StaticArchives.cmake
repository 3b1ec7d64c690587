# vnr_archive_library(NAME MODULE): the INTERFACE library vnr::NAME for the
# pkg-config module MODULE, linked from its static archives where Debian's
# -dev packages have every one of them, and from the shared libraries
# otherwise. Each shared library is mapped and its symbols bound at every
# start of every program, which for vnr cost more than the work of showing a
# card; the C library and libm stay shared.
function(vnr_archive_library name module)
  pkg_check_modules(VNR_${name} REQUIRED ${module})
  set(archives)
  set(complete TRUE)
  foreach(lib IN LISTS VNR_${name}_STATIC_LIBRARIES)
    if(lib MATCHES "^(m|dl|pthread|c)$")
      list(APPEND archives ${lib})
      continue()
    endif()
    find_library(archive NAMES lib${lib}.a HINTS ${VNR_${name}_STATIC_LIBRARY_DIRS} NO_CACHE)
    if(NOT archive)
      set(complete FALSE)
      break()
    endif()
    list(APPEND archives ${archive})
    unset(archive)
  endforeach()
  add_library(vnr_${name} INTERFACE)
  add_library(vnr::${name} ALIAS vnr_${name})
  target_include_directories(vnr_${name} SYSTEM INTERFACE ${VNR_${name}_STATIC_INCLUDE_DIRS})
  if(complete)
    # Archives are searched once each, in order: a group lets them use each other in any order.
    string(JOIN "," group ${archives})
    target_link_libraries(vnr_${name} INTERFACE "$<LINK_GROUP:RESCAN,${group}>" ${CMAKE_DL_LIBS} Threads::Threads)
  else()
    target_link_libraries(vnr_${name} INTERFACE ${VNR_${name}_LINK_LIBRARIES})
  endif()
endfunction()
