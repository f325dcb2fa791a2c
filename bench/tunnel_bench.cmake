# The tunnel benchmark runs both peers and the relay: the far peer and the relay
# are this same program started again with --peer or --relay, on the peer code of
# the tunnel tests.
target_link_libraries(tunnel_bench PRIVATE TunnelTestKit Brumel TunnelRelay Qt6::Network)
