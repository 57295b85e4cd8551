# Each folder of src/ is one target, and its headers are included from src/
# ("files/folder_scan.hpp"). A target does not see all of src/: it sees an
# include root of its own that holds only its folder, and the roots of what
# it links. So a folder can include only what it links, and a wrong include
# fails to compile; what each folder may link is the layer map in README.md.

# lexin_include_root(TARGET SCOPE [FOLDER]): gives TARGET an include root
# holding only FOLDER (default: the current one), under its path in src/.
function(lexin_include_root target scope)
  set(source ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARGC GREATER 2)
    set(source ${CMAKE_CURRENT_SOURCE_DIR}/${ARGV2})
  endif()
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${source})
  set(root ${CMAKE_BINARY_DIR}/include_roots/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${source} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} ${scope} ${root})
endfunction()

# lexin_module(TARGET SOURCES...): one folder of src/ as one static library.
# Each folder names its own dependencies and links its third-party libraries
# privately unless its headers expose them.
function(lexin_module name)
  add_library(${name} STATIC ${ARGN})
  lexin_include_root(${name} PUBLIC)
  target_link_libraries(${name} PRIVATE lexin_warnings)
endfunction()
