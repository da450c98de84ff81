; The interface's texts (DOS function 09h).

bannerText      db 'protected mode interface v2.274', 13, 10, '$'
needs386Text    db '386 required..', 13, 10, '$'
errorText       db 'error '
errorDigits     db '00 detected -> please refer your manual.. :)', 13, 10, '$'
farewellText    db 'and remember: we can do better..', 13, 10, '$'
exceptionText   db '!! PMODE ERROR : UNEXPECTED INTERRUPT #$'
exceptionAt     db ' AT $'
exceptionEnd    db ' - EXECUTION ABORTED !!$'
