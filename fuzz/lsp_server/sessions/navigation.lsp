~Content-Length: 125

{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{"general":{"positionEncodings":["utf-8","utf-16"]}}}}Content-Length: 52

{"jsonrpc":"2.0","method":"initialized","params":{}}Content-Length: 230

{"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"file:///a.lmac","languageId":"linemac","version":1,"text":"#macro swap\nxchg \\0, \\1\n#endmacro\nstart:\n#usemacro swap ax,bx\n#usemacro nope\n"}}}Content-Length: 147

{"jsonrpc":"2.0","id":2,"method":"textDocument/definition","params":{"textDocument":{"uri":"file:///a.lmac"},"position":{"line":4,"character":11}}}Content-Length: 142

{"jsonrpc":"2.0","id":3,"method":"textDocument/hover","params":{"textDocument":{"uri":"file:///a.lmac"},"position":{"line":4,"character":11}}}Content-Length: 147

{"jsonrpc":"2.0","id":4,"method":"textDocument/completion","params":{"textDocument":{"uri":"file:///a.lmac"},"position":{"line":4,"character":10}}}Content-Length: 184

{"jsonrpc":"2.0","id":5,"method":"textDocument/references","params":{"textDocument":{"uri":"file:///a.lmac"},"position":{"line":0,"character":8},"context":{"includeDeclaration":true}}}Content-Length: 114

{"jsonrpc":"2.0","id":6,"method":"textDocument/documentSymbol","params":{"textDocument":{"uri":"file:///a.lmac"}}}Content-Length: 119

{"jsonrpc":"2.0","id":7,"method":"textDocument/semanticTokens/full","params":{"textDocument":{"uri":"file:///a.lmac"}}}Content-Length: 163

{"jsonrpc":"2.0","id":8,"method":"textDocument/rename","params":{"textDocument":{"uri":"file:///a.lmac"},"position":{"line":0,"character":8},"newName":"exchange"}}Content-Length: 45

{"jsonrpc":"2.0","id":90,"method":"shutdown"}Content-Length: 33

{"jsonrpc":"2.0","method":"exit"}