# The tunnel benchmark runs both peers and the relay: the far peer and the relay
# are this same program started again with --peer or --relay.
target_sources(tunnel_bench PRIVATE
  ${PROJECT_SOURCE_DIR}/tests/tunnels/TunnelPeerApp.cpp ${PROJECT_SOURCE_DIR}/tests/tunnels/TunnelPeerApp.h
  ${PROJECT_SOURCE_DIR}/tests/tunnels/TunnelTestKit.cpp ${PROJECT_SOURCE_DIR}/tests/tunnels/TunnelTestKit.h)
target_include_directories(tunnel_bench PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests/tunnels)
target_link_libraries(tunnel_bench PRIVATE Brumel TunnelRelay Qt6::Network)
