" Vim syntax file for linemac input (.lmac): the three directives and the
" name after them, the markers \0 to \9, a backslash before anything else
" (which becomes ERROR), and '#' lines that linemac drops as comments.
if exists('b:current_syntax')
  finish
endif

" Any other line that starts with '#' is dropped: a comment. The directives
" below are defined later, so they win where both match.
syntax match linemacComment "^#.*$" contains=linemacMarker,linemacBadEscape
" A directive word ends at a blank or the end of the line, case-sensitively.
syntax match linemacDirective "^#\(macro\|usemacro\)\ze\( \|$\)" nextgroup=linemacNameBlank
syntax match linemacDirective "^#endmacro\ze\( \|$\)"
syntax match linemacNameBlank " " contained nextgroup=linemacName
syntax match linemacName "[^ ]\+" contained contains=linemacMarker,linemacBadEscape
syntax match linemacMarker "\\[0-9]"
syntax match linemacBadEscape "\\[^0-9]"

highlight default link linemacComment Comment
highlight default link linemacDirective Statement
highlight default link linemacName Identifier
highlight default link linemacMarker Special
highlight default link linemacBadEscape Error

let b:current_syntax = 'linemac'
