# The page: the viewer built with emscripten, with the page around it, into
# one static folder (index.html, toupie.js, toupie.wasm, toupie.data with the
# six models, the page's scripts and the terminal emulator from npm).
set(TOUPIE_PAGE_DIR "${PROJECT_SOURCE_DIR}/build/web" CACHE PATH "Where the page is built")
set(TOUPIE_NODE_MODULES "${PROJECT_SOURCE_DIR}/build/npm/node_modules" CACHE PATH
    "The page's npm packages, from page/package-lock.json (npm ci)")

set(web ${PROJECT_SOURCE_DIR}/platform/web)

# The picture's canvas and the program's one display.
add_library(toupie_web STATIC ${web}/canvas.cpp ${web}/afficheurs.cpp)
target_include_directories(toupie_web PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(toupie_web PUBLIC toupie_platform)

add_executable(toupie ${PROJECT_SOURCE_DIR}/app/main.cpp)
target_link_libraries(toupie PRIVATE toupie_app toupie_web)
set_target_properties(toupie PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TOUPIE_PAGE_DIR})
target_link_options(toupie PRIVATE
  # The waits of the loop (status read, kbhit, getch, the menu's reading)
  # hand the page back to the browser and take up where they were.
  "SHELL:-s ASYNCIFY"
  "SHELL:-s ASYNCIFY_IMPORTS=[\"wasi_snapshot_preview1.fd_read\"]"
  "SHELL:-s ENVIRONMENT=web"
  "SHELL:-s EXIT_RUNTIME=1"  # atexit handlers and the exit status, as in a process
  "SHELL:-s INVOKE_RUN=0"    # the page starts main itself, as many times as asked
  "SHELL:-s MODULARIZE=1"
  "SHELL:-s EXPORT_ES6=1"
  "SHELL:-s EXPORT_NAME=creeToupie"
  "SHELL:-s EXPORTED_FUNCTIONS=_main,_exit"
  "SHELL:-s EXPORTED_RUNTIME_METHODS=ccall,FS"
  "SHELL:--pre-js ${web}/flux.js"
  "SHELL:--js-library ${web}/entree.js"
  # The models in the program's current directory, as beside the native one.
  "SHELL:--preload-file ${PROJECT_SOURCE_DIR}/models@/")
file(GLOB modeles CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/models/*.asc)
set_property(TARGET toupie APPEND PROPERTY LINK_DEPENDS ${web}/flux.js ${web}/entree.js ${modeles})
# The models file's digest, made with it at each link.
add_custom_command(TARGET toupie POST_BUILD
                   COMMAND ${CMAKE_COMMAND} -DFICHIER=${TOUPIE_PAGE_DIR}/toupie.data -P ${web}/empreinte.cmake
                   VERBATIM)

# The page's own files (its modules, all of page/*.js) and the terminal
# emulator, copied beside the program.
file(GLOB modules_page CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/page/*.js)
set(copies)
foreach(source IN ITEMS
        ${PROJECT_SOURCE_DIR}/page/index.html
        ${modules_page}
        ${PROJECT_SOURCE_DIR}/page/page.css
        ${PROJECT_SOURCE_DIR}/packaging/toupie.svg
        ${TOUPIE_NODE_MODULES}/@xterm/xterm/lib/xterm.mjs
        ${TOUPIE_NODE_MODULES}/@xterm/xterm/css/xterm.css)
  get_filename_component(nom ${source} NAME)
  add_custom_command(OUTPUT ${TOUPIE_PAGE_DIR}/${nom}
                     COMMAND ${CMAKE_COMMAND} -E copy_if_different ${source} ${TOUPIE_PAGE_DIR}/${nom}
                     DEPENDS ${source})
  list(APPEND copies ${TOUPIE_PAGE_DIR}/${nom})
endforeach()
# SHA-256 for a page served over plain http from another machine, where the
# browser gives it no crypto.subtle: four modules that import one another.
foreach(nom IN ITEMS sha2.js _md.js _u64.js utils.js)
  set(source ${TOUPIE_NODE_MODULES}/@noble/hashes/${nom})
  add_custom_command(OUTPUT ${TOUPIE_PAGE_DIR}/noble/${nom}
                     COMMAND ${CMAKE_COMMAND} -E copy_if_different ${source} ${TOUPIE_PAGE_DIR}/noble/${nom}
                     DEPENDS ${source})
  list(APPEND copies ${TOUPIE_PAGE_DIR}/noble/${nom})
endforeach()
add_custom_target(page ALL DEPENDS ${copies})
