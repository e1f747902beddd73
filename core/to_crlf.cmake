# Copies IN to OUT with CR LF line ends (windmc keeps the message ends as its input has them).
file(READ ${IN} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
