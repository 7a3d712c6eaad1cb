VERSION 5.00
Begin VB.Form frmStock 
   Caption         =   "Stock"
   ClientHeight    =   2400
   ClientLeft      =   60
   ClientTop       =   345
   ClientWidth     =   3600
   LinkTopic       =   "Form1"
   ScaleHeight     =   2400
   ScaleWidth      =   3600
   StartUpPosition =   3  'Windows Default
   Begin VB.CommandButton cmdRestock 
      Caption         =   "Restock"
      Height          =   375
      Left            =   120
      TabIndex        =   0
      Top             =   1920
      Width           =   1215
   End
End
Attribute VB_Name = "frmStock"
Attribute VB_GlobalNameSpace = False
Attribute VB_Creatable = False
Attribute VB_PredeclaredId = True
Attribute VB_Exposed = False
Option Explicit

Private Sub cmdRestock_Click()
    Dim intCount As Integer
        objBrackwell.LogEvent 16, "Inventory", "StockKeeper", "Stock", "Restock", "cmdRestock_Click", "Restock pressed", "Low", 1, "NoFlag", "intCount", intCount
    intCount = intCount + 1
End Sub

Private Sub Form_Load()
 'objBrackwell.LogEvent 0, "Inventory", "StockKeeper", "Stock", "Restock2", "Form_Load", "Form opened", "Low", 1, "Not Flagged"
    LoadStock
End Sub
