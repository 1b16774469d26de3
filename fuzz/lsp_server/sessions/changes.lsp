Content-Length: 75

{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{}}}Content-Length: 495

{"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"file:///a.lmac","version":1,"text":"<!-- An HTML table built from nested uses. -->\n#macro cell\n    <td>\\0</td>\n#endmacro\n#macro row\n  <tr>\n#usemacro cell \\0\n#usemacro cell \\1\n#usemacro cell \\2\n  </tr>\n#endmacro\n#macro table\n<table>\n#usemacro row Name,Role,Since\n#usemacro row \\0,\\1,\\2\n#usemacro row \\3,\\4,\\5\n</table>\n#endmacro\n#usemacro table Ada,Engineer,1843,Grace,Admiral,1944\n"}}}Content-Length: 195

{"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":"file:///a.lmac","version":2},"contentChanges":[{"text":"#macro m\n\\0 \\q\n#endmacro\r\n#usemacro m a\rb\n"}]}}Content-Length: 142

{"jsonrpc":"2.0","id":2,"method":"textDocument/hover","params":{"textDocument":{"uri":"file:///a.lmac"},"position":{"line":3,"character":11}}}Content-Length: 327

{"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":"file:///a.lmac","version":4294967297},"contentChanges":[{"range":{"start":{"line":1,"character":0},"end":{"line":1,"character":2}},"text":"café 😀"},{"range":{"start":{"line":3,"character":10},"end":{"line":3,"character":11}},"text":"n"}]}}Content-Length: 147

{"jsonrpc":"2.0","id":3,"method":"textDocument/definition","params":{"textDocument":{"uri":"file:///a.lmac"},"position":{"line":3,"character":11}}}Content-Length: 123

{"jsonrpc":"2.0","method":"textDocument/didSave","params":{"textDocument":{"uri":"file:///a.lmac"},"text":"#usemacro x\n"}}Content-Length: 101

{"jsonrpc":"2.0","method":"textDocument/didClose","params":{"textDocument":{"uri":"file:///a.lmac"}}}Content-Length: 45

{"jsonrpc":"2.0","id":90,"method":"shutdown"}Content-Length: 33

{"jsonrpc":"2.0","method":"exit"}