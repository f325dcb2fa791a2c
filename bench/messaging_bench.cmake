# messaging_bench logs two SDK sessions on to the local server program (started by
# the benchmark itself) and sends texts between them.
target_link_libraries(${name} PRIVATE Kelmora)
add_dependencies(${name} netserver)
target_compile_definitions(${name} PRIVATE NETSERVER_PATH="$<TARGET_FILE:netserver>")
