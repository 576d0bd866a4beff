// Boost.Asio's compiled TLS part, built once here for the sources that speak
// TLS (the gateway socket and the tests' WebSocket mock); the rest of Asio is
// built in core/asio_beast.cpp.
#include <boost/asio/ssl/impl/src.hpp>
