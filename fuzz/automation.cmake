# Request heads and WebSocket frames come from any local process: both parsers are fuzzed.
quorvane_fuzz_target(fuzz-automation-http_head automation/HttpHeadFuzz.cpp quorvane-core)
quorvane_fuzz_target(fuzz-automation-ws_frame automation/WsFrameFuzz.cpp quorvane-core)
