# Code the tests and the benchmarks share: each kit is a target that carries its own
# include folders and links, so a benchmark links it as a test program does. Included
# from the top level whenever the tests or the benchmarks are built; nothing here
# links GoogleTest.

# The tests' readings of the clock (support/TestClock.h) and the peer programs' mode of
# simulated pauses (support/PauseMode.h): header-only, on the platform's clock.
add_library(TestClock INTERFACE)
target_include_directories(TestClock INTERFACE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(TestClock INTERFACE Platform)

# A private XMPP server for the tests and benchmarks that need one.
add_library(ProsodyHarness STATIC ${CMAKE_CURRENT_LIST_DIR}/support/ProsodyServer.cpp
            ${CMAKE_CURRENT_LIST_DIR}/support/ProsodyServer.h)
target_include_directories(ProsodyHarness PUBLIC ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(ProsodyHarness PUBLIC Qt6::Core Qt6::Network)

# The tunnel peers' code (the far peer is a program of its own: tunnel_peer, or the
# tunnel benchmark started again with --peer).
set(kit ${CMAKE_CURRENT_LIST_DIR}/tunnels)
add_library(TunnelTestKit STATIC ${kit}/TunnelTestKit.cpp ${kit}/TunnelTestKit.h ${kit}/TunnelPeerApp.cpp
            ${kit}/TunnelPeerApp.h ${kit}/RawPeer.cpp ${kit}/RawPeer.h)
target_include_directories(TunnelTestKit PUBLIC ${kit})
target_link_libraries(TunnelTestKit PUBLIC Brumel Qt6::Network)

# The file-transfer peer's code (transfer_peer, or the file-transfer benchmark with --peer).
set(kit ${CMAKE_CURRENT_LIST_DIR}/filetransfer)
add_library(TransferTestKit STATIC ${kit}/TransferPeerApp.cpp ${kit}/TransferPeerApp.h
            ${kit}/TransferMoments.cpp ${kit}/TransferMoments.h)
target_include_directories(TransferTestKit PUBLIC ${kit})
target_link_libraries(TransferTestKit PUBLIC Xferhub Brumel TunnelTestKit TestClock Qt6::Network)

# The other user's session in file transfers through the server program
# (session_ft_peer, or the session transfer benchmark with --peer).
set(kit ${CMAKE_CURRENT_LIST_DIR}/server)
add_library(SessionFtKit STATIC ${kit}/SessionFtPeerApp.cpp ${kit}/SessionFtPeerApp.h
            ${kit}/SessionEventLines.cpp ${kit}/SessionEventLines.h ${kit}/ProgressWatch.cpp ${kit}/ProgressWatch.h)
target_include_directories(SessionFtKit PUBLIC ${kit})
target_link_libraries(SessionFtKit PUBLIC Kelmora Xferhub Brumel TestClock Qt6::Network)
unset(kit)
