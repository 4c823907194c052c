#pragma once
// An asynchronous row's wait for work that finishes elsewhere (on the window's thread, on a
// transfer's own thread): `start` receives a callback to call once with the result, from any thread;
// the coroutine resumes on its own executor with that value. Nothing blocks while it waits.
#include <functional>
#include <memory>
#include <utility>

#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace tarnwick::commands {

template <class T>
boost::asio::awaitable<T> await_completion(std::function<void(std::function<void(T)>)> start) {
  namespace asio = boost::asio;
  auto executor = co_await asio::this_coro::executor;
  auto initiation = [start = std::move(start), executor](auto handler) mutable {
    auto shared = std::make_shared<decltype(handler)>(std::move(handler));
    start([shared, executor](T value) mutable {
      asio::post(executor, [shared, value = std::move(value)]() mutable { std::move (*shared)(std::move(value)); });
    });
  };
  T result = co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(T)>(std::move(initiation),
                                                                                   asio::use_awaitable);
  co_return result;
}

}  // namespace tarnwick::commands
