" Run by vim-test.sh in vim -es with the editor folder first on 'runtimepath': opens the guide,
" checks that it is detected and highlighted without an error, that :make and the error format
" read morva --check's findings, and that the modeline (and only it) makes a .txt file MORVA.
" Failures go to the file $MORVA_VIM_OUT; vim exits non-zero after any.
set nocompatible modeline
filetype plugin on
syntax on
let s:fail = []
function s:Check(ok, what)
  if !a:ok
    call add(s:fail, a:what)
  endif
endfunction

execute 'edit ' . fnameescape($MORVA_GUIDE)
call s:Check(&filetype ==# 'morva', 'the guide has the file type "' . &filetype . '"')
" Loaded once more on a clean slate, so that an error of the syntax file shows in v:errmsg.
let v:errmsg = ''
syntax clear
unlet! b:current_syntax
runtime syntax/morva.vim
call s:Check(v:errmsg ==# '', 'loading the syntax file: ' . v:errmsg)
call s:Check(get(b:, 'current_syntax', '') ==# 'morva', 'the syntax file did not load')

" Where the syntax groups must stand: a line's text, the text at the column, the group.
let s:table = [
      \ ['.ST 0', '.ST', 'morvaCommandName'],
      \ ['.ST 0', '0', 'morvaNumber'],
      \ ['.M1 3', 'M1', 'morvaCommandName'],
      \ ['.. guide.mor', 'guide', 'morvaComment'],
      \ ['.IG The page', 'page', 'morvaComment'],
      \ ['.TR b D 111 .', '.TR', 'morvaCodeCommand'],
      \ ['.TR b D 111 .', 'D 111', 'morvaCodeBase'],
      \ ['.TR t H 54 4D .', 'H 54', 'morvaCodeBase'],
      \ ['.TR b D 111 .', '111', 'morvaCodeByte'],
      \ ['.TR t H 54 4D .', '4D', 'morvaCodeByte'],
      \ ['    ; nothing to send', 'nothing', 'morvaCodeComment'],
      \ ['.DM head', 'DM', 'morvaCommandName'],
      \ ['\\sec\\.  ^($0^)$0', '^(', 'morvaEscape'],
      \ ['\\sec\\.  ^($0^)$0', '$0', 'morvaMacroArg'],
      \ ['\\sec\\.  ^($0^)$0', '\\', 'morvaInsertChar'],
      \ ['\\sec\\.  $0', '\\#\\', 'morvaInsertChar'],
      \ ['^(\prog\^)\prog\', '\prog\', 'morvaSubstitution'],
      \ ['Copyright ~c 2026', '~c', 'morvaTranslation'],
      \ ['^bbold^n', '^b', 'morvaPrinterCode'],
      \ ['.head /Getting', 'head', 'morvaMacroCall'],
      \ ['.head /Getting', 'Getting', ''],
      \ ['.OH /', 'OH', 'morvaTitleName'],
      \ ['.OH /', '#', 'morvaTitleNumber'],
      \ ['.OH /', 'Guide', 'morvaTitle'],
      \ ['^Xgone^x', '^X', 'morvaEscape'],
      \ ]
for [s:start, s:at, s:group] in s:table
  let s:lnum = search('\V' . escape(s:start, '\'), 'cw')
  let s:col = s:lnum ? stridx(getline(s:lnum), s:at) + 1 : 0
  if s:lnum == 0 || s:col == 0
    call add(s:fail, 'no line "' . s:start . '" with "' . s:at . '" in the guide')
    continue
  endif
  let s:name = synIDattr(synID(s:lnum, s:col, 1), 'name')
  call s:Check(s:name ==# s:group, 'line ' . s:lnum . ' "' . getline(s:lnum) . '" at "' . s:at
        \ . '": ' . s:name . ', not ' . s:group)
  call cursor(1, 1)
endfor

" :make runs morva --check on the file (a stand-in on PATH prints findings as the check mode
" does); they land in the quick-fix list with file, line, column and kind, and the summary line
" is left out.
call s:Check(&l:makeprg =~# '^morva --check ', 'makeprg is "' . &l:makeprg . '"')
silent make!
let s:qf = map(getqflist(), '[fnamemodify(bufname(v:val.bufnr), ":t"), v:val.lnum, v:val.col,'
      \ . ' v:val.type, v:val.text]')
call s:Check(s:qf ==# [['guide.mor', 12, 3, 'e', 'unknown command .XY'],
      \ ['a.mor', 7, 1, 'w', 'line longer than 256 characters']],
      \ 'the quick-fix list is ' . string(s:qf))

" The modeline makes any file a MORVA document; a plain .txt file stays what it was.
for [s:file, s:lines, s:want] in [['chapter.txt', ['.. vim: ft=morva', 'Text.'], 1],
      \ ['notes.txt', ['.. a comment', 'Text.'], 0]]
  let s:path = $MORVA_VIM_TMP . '/' . s:file
  call writefile(s:lines, s:path)
  execute 'edit ' . fnameescape(s:path)
  call s:Check((&filetype ==# 'morva') == s:want, s:file . ' has the file type "' . &filetype . '"')
endfor

call writefile(s:fail, $MORVA_VIM_OUT)
if empty(s:fail)
  qall!
endif
cquit!
