# jabber_bench starts a private prosody and the server program, logs two SDK sessions
# on to Jabber and signs on two plain parties of the gateway library.
target_link_libraries(${name} PRIVATE ProsodyHarness Kelmora Gateways Qt6::Network)
add_dependencies(${name} netserver)
target_compile_definitions(${name} PRIVATE NETSERVER_PATH="$<TARGET_FILE:netserver>")
