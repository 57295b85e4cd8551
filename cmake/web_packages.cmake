# The page's jQuery and the browser tests' playwright-core come from npm,
# pinned with their integrity hashes by package-lock.json at the repository
# root. `npm ci` installs exactly those releases into node_modules/ before the
# web files are embedded; the embed step fails when jQuery is missing.
find_program(LEXIN_NPM npm)
if(NOT LEXIN_NPM)
  message(FATAL_ERROR "npm is needed to fetch jQuery for the page (run ./scripts/setup)")
endif()

set(LEXIN_NODE_MODULES ${PROJECT_SOURCE_DIR}/node_modules)
set(LEXIN_JQUERY ${LEXIN_NODE_MODULES}/jquery/dist/jquery.min.js)

# npm keeps the packages' own file times (1985): touch what the build
# depends on, so that one install counts as newer than the lock file.
add_custom_command(
  OUTPUT ${LEXIN_NODE_MODULES}/.package-lock.json ${LEXIN_JQUERY}
  COMMAND ${LEXIN_NPM} ci --ignore-scripts --no-audit --no-fund --loglevel=error
  COMMAND ${CMAKE_COMMAND} -E touch ${LEXIN_NODE_MODULES}/.package-lock.json ${LEXIN_JQUERY}
  DEPENDS ${PROJECT_SOURCE_DIR}/package.json ${PROJECT_SOURCE_DIR}/package-lock.json
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  COMMENT "Installing the pinned npm packages (jQuery 3.7.1, playwright-core)"
  VERBATIM)
add_custom_target(lexin_npm_packages DEPENDS ${LEXIN_NODE_MODULES}/.package-lock.json)

set(LEXIN_WEB_EXTRA_FILES "/assets/js/jquery.min.js=${LEXIN_JQUERY}")
set(LEXIN_WEB_EXTRA_DEPENDS lexin_npm_packages ${LEXIN_NODE_MODULES}/.package-lock.json)
