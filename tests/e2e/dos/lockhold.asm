; LOCKHOLD name: takes the lock file named on the command line the way the
; suite's programs do (DOS create-new, the owner text, the shareable
; attribute), creates X:HELD.MRK, holds the lock until X:GO.MRK exists, and
; deletes the lock file. Result: FREED, or BUSY and the DOS error code when
; the lock was held already.
org 100h
%include "dos.mac"
OWNER_LENGTH equ 3

  call parse_tail
  mov ah, 5Bh                   ; create new file, normal attributes
  xor cx, cx
  mov dx, [name_ptrs]
  int 21h
  jc busy
  mov bx, ax
  mov ah, 40h                   ; the owner text, bare bytes
  mov cx, OWNER_LENGTH
  mov dx, owner
  int 21h
  mov ah, 3Eh
  int 21h
  mov ax, 4301h                 ; the network's shareable attribute
  mov cx, 80h
  mov dx, [name_ptrs]
  int 21h
  mov dx, held_marker
  call touch
  mov dx, go_marker
  call wait_for
  mov ah, 41h
  mov dx, [name_ptrs]
  dos 'delete'
  mov si, freed_text
  call put_text
  mov al, 0
  jmp finish

busy:
  push ax
  mov si, busy_text
  call put_text
  pop ax
  call put_hex2
  mov al, 1
  jmp finish

owner db 'WS2'
freed_text db 'FREED', 0
busy_text db 'BUSY ', 0

%include "dos.inc"
