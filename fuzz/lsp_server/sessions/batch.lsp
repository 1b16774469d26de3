Content-Length: 58

{"jsonrpc":"2.0","id":1,"method":"initialize","params":{}}Content-Length: 207

{"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"file:///a.lmac","version":1,"text":"#macro swap\nxchg \\0, \\1\n#endmacro\nstart:\n#usemacro swap ax,bx\n#usemacro nope\n"}}}Content-Length: 192

{"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":"file:///a.lmac","version":2},"contentChanges":[{"text":"#macro r\n#usemacro r\n#endmacro\n#usemacro r\n"}]}}Content-Length: 147

{"jsonrpc":"2.0","id":2,"method":"textDocument/definition","params":{"textDocument":{"uri":"file:///a.lmac"},"position":{"line":3,"character":11}}}Content-Length: 144

{"jsonrpc":"2.0","id":"s","method":"textDocument/hover","params":{"textDocument":{"uri":"file:///a.lmac"},"position":{"line":3,"character":11}}}Content-Length: 64

{"jsonrpc":"2.0","method":"$/cancelRequest","params":{"id":"s"}}Content-Length: 44

{"jsonrpc":"2.0","method":"$/cancelRequest"}Content-Length: 230

{"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":"file:///a.lmac","version":3},"contentChanges":[{"text":"#macro swap\nxchg \\0, \\1\n#endmacro\nstart:\n#usemacro swap ax,bx\n#usemacro nope\n"}]}}Content-Length: 149

{"jsonrpc":"2.0","id":null,"method":"textDocument/references","params":{"textDocument":{"uri":"file:///a.lmac"},"position":{"line":0,"character":8}}}Content-Length: 38

{"jsonrpc":"2.0","id":4,"result":null}Content-Length: 45

{"jsonrpc":"2.0","id":90,"method":"shutdown"}Content-Length: 33

{"jsonrpc":"2.0","method":"exit"}