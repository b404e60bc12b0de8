# The editor in a real window: the Standalone on a private Xvfb display, driven
# with xdotool and probed from screenshots. Included from tests/CMakeLists.txt.
# Needs Xvfb, xdotool, ImageMagick and python3 (scripts/deps.sh installs them).
if(TARGET Pelmora_Standalone)
    add_test(NAME pelmora_editor_standalone_e2e
        COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run_standalone_e2e.sh
                $<TARGET_FILE:Pelmora_Standalone>
                ${CMAKE_CURRENT_BINARY_DIR}/editor-e2e)
    # The script stops itself after 240 s; this is the backstop.
    set_tests_properties(pelmora_editor_standalone_e2e PROPERTIES
        TIMEOUT 300
        LABELS "editor;e2e")
endif()
