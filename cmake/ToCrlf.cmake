# cmake -DINPUT=in -DOUTPUT=out -P ToCrlf.cmake: copies a text file with every
# line end made CR LF, for the Windows zip.
file(READ "${INPUT}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
