# SPDX-License-Identifier: MIT
# The library is built as one object library per layer (one folder of src/ each). A layer names the
# layers it builds on, and may include the headers of those layers and of the layers below them,
# never those of a layer above or beside it; tests/architecture checks every include against the
# table this file records. Tarvex::tarvex (shared) and Tarvex::tarvex_static are the union of all
# layers' objects.
#
#   tarvex_add_layer(NAME DIR folder SOURCES file... [DEPS layer...] [LIBS library...]
#                    [INCLUDES dir...])
#
# NAME is the layer's name (target tarvex_NAME with "-" as "_"), DIR its folder below src/, LIBS
# the third-party libraries it links, INCLUDES third-party header folders only it sees.

define_property(GLOBAL PROPERTY TARVEX_LAYERS BRIEF_DOCS "Tarvex's layers, bottom up" FULL_DOCS "-")

function(tarvex_layer_target name out)
  string(REPLACE "-" "_" id "${name}")
  set(${out} tarvex_${id} PARENT_SCOPE)
endfunction()

function(tarvex_add_layer name)
  cmake_parse_arguments(ARG "" "DIR" "SOURCES;DEPS;LIBS;INCLUDES" ${ARGN})
  tarvex_layer_target(${name} target)
  add_library(${target} OBJECT ${ARG_SOURCES})
  # Hidden by default: libtarvex.so exports what include/tarvex marks TARVEX_API and nothing else.
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_compile_features(${target} PUBLIC cxx_std_20)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/src)
  target_include_directories(${target} PRIVATE ${ARG_INCLUDES})
  foreach(dep IN LISTS ARG_DEPS)
    get_property(known GLOBAL PROPERTY TARVEX_LAYERS)
    if(NOT dep IN_LIST known)
      message(FATAL_ERROR "layer ${name} builds on ${dep}, which is not (yet) a layer: layers are added bottom up")
    endif()
    tarvex_layer_target(${dep} dep_target)
    target_link_libraries(${target} PUBLIC ${dep_target})
  endforeach()
  target_link_libraries(${target} PUBLIC ${ARG_LIBS})
  tarvex_set_warnings(${target})
  set_property(GLOBAL APPEND PROPERTY TARVEX_LAYERS ${name})
  set_property(GLOBAL PROPERTY TARVEX_LAYER_DIR_${name} ${ARG_DIR})
  set_property(GLOBAL PROPERTY TARVEX_LAYER_DEPS_${name} ${ARG_DEPS})
endfunction()

# The object files of every layer, and the third-party libraries they link, for the union targets.
function(tarvex_layer_objects objects_out libraries_out)
  get_property(layers GLOBAL PROPERTY TARVEX_LAYERS)
  set(objects "")
  set(libraries "")
  foreach(layer IN LISTS layers)
    tarvex_layer_target(${layer} target)
    list(APPEND objects $<TARGET_OBJECTS:${target}>)
    get_target_property(links ${target} LINK_LIBRARIES)
    foreach(link IN LISTS links)
      if(NOT link MATCHES "^tarvex_")
        list(APPEND libraries ${link})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES libraries)
  set(${objects_out} ${objects} PARENT_SCOPE)
  set(${libraries_out} ${libraries} PARENT_SCOPE)
endfunction()

# Writes the layer table, one line per layer: its name, its folder below src/, then every layer it
# may include (itself, what it names and all below those).
function(tarvex_write_layer_table file)
  get_property(layers GLOBAL PROPERTY TARVEX_LAYERS)
  set(table "")
  foreach(layer IN LISTS layers)
    get_property(dir GLOBAL PROPERTY TARVEX_LAYER_DIR_${layer})
    set(reach ${layer})
    set(pending ${layer})
    while(pending)
      list(POP_FRONT pending current)
      get_property(deps GLOBAL PROPERTY TARVEX_LAYER_DEPS_${current})
      foreach(dep IN LISTS deps)
        if(NOT dep IN_LIST reach)
          list(APPEND reach ${dep})
          list(APPEND pending ${dep})
        endif()
      endforeach()
    endwhile()
    list(JOIN reach " " reach_text)
    string(APPEND table "${layer} ${dir} ${reach_text}\n")
  endforeach()
  file(WRITE ${file} "${table}")
endfunction()
