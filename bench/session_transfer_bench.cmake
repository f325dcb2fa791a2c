# The session transfer benchmark starts the server program and runs both users'
# sessions: the receiving one is this same program started again with --peer, on
# the peer code of the file-transfer end-to-end tests.
target_link_libraries(${name} PRIVATE SessionFtKit Kelmora Xferhub Brumel Qt6::Network)
add_dependencies(${name} netserver)
target_compile_definitions(${name} PRIVATE NETSERVER_PATH="$<TARGET_FILE:netserver>")
