# crc32_bench sets zlib's crc32 beside the SDK's.
find_package(ZLIB REQUIRED)
target_link_libraries(${name} PRIVATE Kelmora ZLIB::ZLIB)
