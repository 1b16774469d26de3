content-length: 2 

{}Content-Type: application/vscode-jsonrpc; charset=utf-8
Content-Length: 125

{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{"general":{"positionEncodings":["utf-8","utf-16"]}}}}Content-Length: +5

[1,2]junkContent-Length: 50

{"jsonrpc":"2.0","id":{"a":1},"method":"shutdown"}Content-Length: 90

{"jsonrpc":"2.0","id":2,"method":"textDocument/hover","params":{"x":[[[[[[[[[[]]]]]]]]]]}}Content-Length: 3

abcContent-Length: 112

{"jsonrpc":"2.0","id":3,"method":"textDocument/foldingRange","params":{"textDocument":{"uri":"file:///a.lmac"}}}Content-Length: 45

{"jsonrpc":"2.0","id":90,"method":"shutdown"}Content-Length: 33

{"jsonrpc":"2.0","method":"exit"}