# The file-transfer benchmark runs both peers: the sending peer is this same
# program started again with --peer, on the peer code of the file-transfer tests.
target_link_libraries(filetransfer_bench PRIVATE TransferTestKit Xferhub Brumel Qt6::Network)
