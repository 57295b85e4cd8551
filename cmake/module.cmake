# lexin_module(TARGET SOURCES...): one folder of src/ as one static library.
# Headers are included from src/ ("files/folder_scan.hpp"); what a module may
# use is what it links, so each folder names its own dependencies and links
# its third-party libraries privately unless its headers expose them.
function(lexin_module name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE lexin_warnings)
endfunction()
