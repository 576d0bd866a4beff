// Boost.Asio's and Boost.Beast's compiled parts (error categories, the
// io_context's scheduler and reactor, the HTTP parser, the WebSocket framing
// and deflate code), built once here instead of inline in every source that
// includes their headers. BOOST_ASIO_SEPARATE_COMPILATION and
// BOOST_BEAST_SEPARATE_COMPILATION are defined for every source (top-level
// CMakeLists.txt); the TLS part, which needs OpenSSL, is built in the engine
// (engine/asio_ssl.cpp).
#include <boost/asio/impl/src.hpp>
#include <boost/beast/src.hpp>
