" linemac input files
autocmd BufRead,BufNewFile *.lmac setfiletype linemac
