# The engine libraries never use Qt. Two checks keep it so:
#  - krk_check_engine_links walks each engine library's link libraries
#    transitively at configure time and stops the configuration when a Qt
#    module turns up;
#  - CheckEngineIncludes.cmake refuses a Qt include in the engine's folders
#    and an include of a folder not below the including one; it runs at
#    configure time and again as the test "layering_engine_includes".

set(KRK_ENGINE_LIBRARIES krk_support krk_project krk_script krk_app krk_editmodel krk_projecttool)
set(KRK_ENGINE_FOLDERS src/support src/project src/script src/app src/editmodel tools/project)

function(_krk_collect_links target out)
  set(seen ${${out}})
  if(target IN_LIST seen)
    return()
  endif()
  list(APPEND seen ${target})
  if(TARGET ${target})
    get_target_property(type ${target} TYPE)
    set(links)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${target} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(iface ${target} INTERFACE_LINK_LIBRARIES)
    if(iface)
      list(APPEND links ${iface})
    endif()
    foreach(l ${links})
      # Generator expressions name no Qt module of ours; skip them.
      if(NOT l MATCHES "^\\$<")
        _krk_collect_links(${l} seen)
      endif()
    endforeach()
  endif()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(krk_check_engine_links)
  foreach(lib ${KRK_ENGINE_LIBRARIES})
    set(all)
    _krk_collect_links(${lib} all)
    foreach(l ${all})
      if(l MATCHES "^Qt[0-9]*::" OR l MATCHES "(^|/)(lib)?Qt[0-9]+[A-Za-z]*" OR l MATCHES "qscintilla")
        message(FATAL_ERROR "${lib} is an engine library and must not link Qt, but it links ${l}")
      endif()
    endforeach()
  endforeach()
endfunction()

function(krk_check_engine_includes)
  set(folders)
  foreach(f ${KRK_ENGINE_FOLDERS})
    list(APPEND folders ${PROJECT_SOURCE_DIR}/${f})
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} "-DFOLDERS=${folders}" -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
    -P ${PROJECT_SOURCE_DIR}/cmake/CheckEngineIncludes.cmake RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "The engine includes Qt (see above)")
  endif()
endfunction()
