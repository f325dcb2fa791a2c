# server_capacity_bench starts the local server program itself and logs thousands of
# sessions on to it with the transport's codecs.
target_link_libraries(${name} PRIVATE Pelorin KelmoraCodecs ServerCore Qt6::Network)
add_dependencies(${name} netserver)
target_compile_definitions(${name} PRIVATE NETSERVER_PATH="$<TARGET_FILE:netserver>")
