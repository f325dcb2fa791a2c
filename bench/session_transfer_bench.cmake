# The session transfer benchmark starts the server program and runs both users'
# sessions: the receiving one is this same program started again with --peer, on
# the peer code of the file-transfer end-to-end tests.
target_sources(${name} PRIVATE
  ${PROJECT_SOURCE_DIR}/tests/server/SessionFtPeerApp.cpp ${PROJECT_SOURCE_DIR}/tests/server/SessionFtPeerApp.h
  ${PROJECT_SOURCE_DIR}/tests/server/SessionEventLines.cpp ${PROJECT_SOURCE_DIR}/tests/server/SessionEventLines.h
  ${PROJECT_SOURCE_DIR}/tests/server/ProgressWatch.cpp ${PROJECT_SOURCE_DIR}/tests/server/ProgressWatch.h)
target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests/server)
target_link_libraries(${name} PRIVATE Kelmora Xferhub Brumel Qt6::Network)
add_dependencies(${name} netserver)
target_compile_definitions(${name} PRIVATE NETSERVER_PATH="$<TARGET_FILE:netserver>")
