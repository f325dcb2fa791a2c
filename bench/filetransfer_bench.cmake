# The file-transfer benchmark runs both peers: the sending peer is this same
# program started again with --peer.
target_sources(filetransfer_bench PRIVATE
  ${PROJECT_SOURCE_DIR}/tests/filetransfer/TransferPeerApp.cpp ${PROJECT_SOURCE_DIR}/tests/filetransfer/TransferPeerApp.h
  ${PROJECT_SOURCE_DIR}/tests/tunnels/TunnelTestKit.cpp ${PROJECT_SOURCE_DIR}/tests/tunnels/TunnelTestKit.h)
target_include_directories(filetransfer_bench PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests/filetransfer
  ${PROJECT_SOURCE_DIR}/tests/tunnels)
target_link_libraries(filetransfer_bench PRIVATE Xferhub Brumel Qt6::Network)
