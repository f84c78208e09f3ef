#pragma once
// The error codes a JSON-RPC peer and an LSP client understand, as data.
namespace lsp::ErrorCode {

inline constexpr int ParseError = -32700;
inline constexpr int InvalidRequest = -32600;
inline constexpr int MethodNotFound = -32601;
inline constexpr int InvalidParams = -32602;
inline constexpr int InternalError = -32603;
inline constexpr int ServerNotInitialized = -32002;
inline constexpr int RequestCancelled = -32800;
inline constexpr int ContentModified = -32801;
inline constexpr int RequestFailed = -32803;

}  // namespace lsp::ErrorCode
