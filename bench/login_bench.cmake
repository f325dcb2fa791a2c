# login_bench logs on to the local server program (started by the benchmark itself)
# over TCP, and measures the server's own share of a login in-process.
target_link_libraries(${name} PRIVATE Pelorin ServerCore Qt6::Network)
add_dependencies(${name} netserver)
target_compile_definitions(${name} PRIVATE NETSERVER_PATH="$<TARGET_FILE:netserver>")
