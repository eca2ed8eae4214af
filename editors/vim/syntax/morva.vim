" Vim syntax file
" Language:	MORVA documents (batch text formatter with two-letter dot commands)
" Maintainer:	the MORVA developers
" License:	MIT
"
" Knows the default control, translate and insert characters (^, ~ and \).  A document that
" changes them with .CF, .TC or .IC can say so before the syntax is loaded:
"   let b:morva_control = '%'   let b:morva_translate = '`'   let b:morva_insert = '!'
" (or the same names under g: for every document).

if exists('b:current_syntax')
  finish
endif
let s:cpo_save = &cpo
set cpo&vim

syn case ignore

let s:ctl = escape(get(b:, 'morva_control', get(g:, 'morva_control', '^')), '\^$.*~[]/')
let s:trn = escape(get(b:, 'morva_translate', get(g:, 'morva_translate', '~')), '\^$.*~[]/')
let s:ins = escape(get(b:, 'morva_insert', get(g:, 'morva_insert', '\')), '\^$.*~[]/')

" Inline escapes: control character and one character; translations; substitutions.
exe 'syn match morvaEscape /' . s:ctl . '[()[\]{}+\-87XxHh]/ contained'
exe 'syn match morvaPrinterCode /' . s:ctl . '[^()[\]{}+\-87XxHh]/ contained'
exe 'syn match morvaTranslation /' . s:trn . './ contained'
exe 'syn match morvaPageNumber /' . s:ins . '#' . s:ins . '/ contained'
exe 'syn match morvaInsertChar /' . s:ins . s:ins . '/ contained'
exe 'syn match morvaSubstitution /' . s:ins . '[^' . s:ins . ' \t]\+\%(' . s:ins . '\|$\)/ contained'
exe 'syn match morvaJoin /' . s:ins . '$/ contained'
syn match morvaMacroArg /\$\d/ contained
syn cluster morvaInline contains=morvaEscape,morvaPrinterCode,morvaTranslation,morvaPageNumber,
      \morvaInsertChar,morvaSubstitution,morvaJoin,morvaMacroArg
syn cluster morvaInsertOnly contains=morvaPageNumber,morvaInsertChar,morvaSubstitution,morvaJoin,
      \morvaMacroArg

" Text lines.
syn match morvaText /^[^.].*$/ contains=@morvaInline
syn match morvaText /^$/

" Command lines: the two letters after the period name the command, whatever follows them
" (.FILL is .FI).  Any other name is a macro call.
syn match morvaNumber /\%(^\|\s\)\zs[-+@]\=\d\+\>/ contained
syn match morvaMacroCall /^\.[^. \t]\S*/ contained
syn match morvaCommandName /^\.\%(fi\|ti\|bp\|br\|ce\|in\|ls\|nf\|pl\|rm\|sp\|st\|ne\|ff\|sc\|ow\|ts\|ab\|tc\|cf\|ic\|ju\|nj\|ds\|dm\|em\|rg\|di\|ed\|so\|sa\|bj\|pf\|rf\|al\|as\|m[1-4]\)\S*/ contained
syn match morvaTitleName /^\.\%(he\|fo\|eh\|oh\|ef\|of\)\S*/ contained
syn region morvaCommandLine start=/^\.[^.]/ end=/$/ keepend
      \ contains=morvaMacroCall,morvaCommandName,morvaNumber,@morvaInsertOnly
" Titles: three parts between a delimiter, # for the page number, escapes as in text.
syn region morvaTitle start=/^\.\%(he\|fo\|eh\|oh\|ef\|of\)\S*/ end=/$/ keepend
      \ contains=morvaTitleName,morvaTitleNumber,@morvaInline
syn match morvaTitleNumber /#/ contained

" Code sequences (.TR, .PC, .OU, .FR, .WH): a base word and numbers, over as many lines as
" needed, up to a word that begins with a period; ; starts a comment to the end of the line.
syn region morvaCodeSequence matchgroup=morvaCodeCommand
      \ start=/^\.\%(tr\|pc\|ou\|fr\|wh\)\S*/ end=/\%(^\|\s\)\zs\.\S*/
      \ contains=morvaCodeBase,morvaCodeByte,morvaCodeComment,@morvaInsertOnly
syn match morvaCodeBase /\%(^\|\s\)\zs[bdhoq]\a*\>/ contained
syn match morvaCodeByte /\%(^\|\s\)\zs\x\+\>/ contained
syn match morvaCodeComment /\%(^\|\s\)\zs;.*$/ contained
" The base word: the first word after the command, after the character for .TR and .PC.
syn match morvaCodeBase /\%(^\.\%(tr\|pc\)\S*\s\+\S\+\s\+\)\@<=[bdhoq]\S*/ contained
syn match morvaCodeBase /\%(^\.\%(ou\|fr\|wh\)\S*\s\+\)\@<=[bdhoq]\S*/ contained

" Macros defined in the document: their calls are calls, not the command of their first two
" letters (.head calls the macro head, not .HE).
for s:name in map(filter(getline(1, '$'), 'v:val =~? "^\\.dm\\s\\+\\S"'),
      \ 'matchstr(v:val, "^\\.\\S*\\s\\+\\zs\\S\\+")')
  exe 'syn match morvaMacroCall /^\.\C\V' . escape(s:name, '/\') . '\m\%(\s\|$\)\@=/'
endfor

" Comments: a line that begins with two periods, or .IG (defined last, so they win).
syn match morvaComment /^\.\..*$/ contains=morvaTodo,morvaModeline
syn match morvaComment /^\.ig.*$/ contains=morvaTodo,morvaModeline
syn keyword morvaTodo TODO FIXME XXX contained
syn match morvaModeline /\<vim:.*$/ contained

" A code sequence may run over several lines: look back far enough to find its command.
syn sync minlines=30

hi def link morvaComment Comment
hi def link morvaTodo Todo
hi def link morvaModeline PreProc
hi def link morvaCommandName Statement
hi def link morvaTitleName Statement
hi def link morvaCodeCommand Statement
hi def link morvaMacroCall Function
hi def link morvaNumber Number
hi def link morvaTitleNumber Special
hi def link morvaTitle String
hi def link morvaEscape Special
hi def link morvaPrinterCode SpecialChar
hi def link morvaTranslation Character
hi def link morvaPageNumber Special
hi def link morvaInsertChar SpecialChar
hi def link morvaSubstitution Identifier
hi def link morvaJoin SpecialChar
hi def link morvaMacroArg Identifier
hi def link morvaCodeBase Type
hi def link morvaCodeByte Number
hi def link morvaCodeComment Comment

let b:current_syntax = 'morva'
let &cpo = s:cpo_save
unlet s:cpo_save
