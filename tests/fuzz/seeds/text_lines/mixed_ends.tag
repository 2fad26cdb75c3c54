U|trilogy.dll=3.1
V|engine.exe=3.1

W|x=
X|y=1

